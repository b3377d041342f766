#include "pipeline/run_request.h"
