// The AVIFile interface as the program uses it.
#pragma once

#include "avifile/avifile.h"
// The same facts for the other containers.
#include "avifile/videofile.h"
