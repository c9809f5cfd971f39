// The AVIFile interface as the program uses it.
#pragma once

#include "avifile/avifile.h"
