#pragma once

#include "loading/ByteSource.h"
#include "loading/FileName.h"

#include <QString>

// Opens the file by the name's own bytes, for reading, only if, once symlinks are followed, it is a
// regular file: a FIFO, a device, a socket or a directory is refused without a blocking open (a FIFO
// opened for reading waits for a writer; a device can read for ever). Returns the descriptor, or -1.
int openRegularFile(const FileName &name);

// The same, as the source ByteFile reads; null when refused or not openable.
std::unique_ptr<ByteSource> openRegularSource(const FileName &name);
