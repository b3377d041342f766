#include "common/cell_forms.h"
