#include "saf/member_sheet.h"
