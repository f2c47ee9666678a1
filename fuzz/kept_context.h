// For the fuzz targets whose script runs keep one engine context from one
// input to the next. What the engine allocates for it is reached only through
// the engine's own collected heap, which the leak check does not read: a
// check between two inputs takes it for lost. It stays bounded (the context
// is collected after each run in a fuzzing build) and is freed when the
// context ends. Allocations of our own code still count.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libmozjs\n"; }
