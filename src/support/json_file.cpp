#include "support/json_file.h"
