// The handset program run as a process.
#include "testing/testsupport.h"
