#include "xlsx/cell_ref.h"
