#include "package/shared_string_conversion.h"
