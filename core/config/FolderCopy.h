#pragma once

// The file-placing jobs under the header their first callers included.
#include "FilePlacing.h"
