#include "pipeline/run_pipeline.h"
