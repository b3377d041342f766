#include "xlsx/workbook.h"
