// Counts every heap allocation of the program: malloc, calloc and realloc
// are wrapped at link time (-Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc)
// and new goes through malloc. A benchmark reads the count before and after
// its loop.
#pragma once

long AllocationCount();
