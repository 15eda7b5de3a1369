#pragma once

#include "loading/FileName.h"

// The Unix layer's own: the check of openRegularSource, symlinks followed, handing back the
// descriptor itself (for a reader that takes the file by /proc/self/fd). -1 when refused.
int openRegularFile(const FileName &name);
