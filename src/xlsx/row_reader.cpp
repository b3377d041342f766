#include "xlsx/row_reader.h"
