#include "saf/result_sheet.h"
