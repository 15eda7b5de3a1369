#pragma once

#include "loading/ByteSource.h"
#include "loading/FileName.h"

#include <memory>

// Opens the named file for reading, as the source ByteFile reads, only if it is a regular file on a
// disk: a directory, a device, a pipe or anything else is refused without a blocking open (a FIFO
// opened for reading waits for a writer; a device can read for ever; opening a serial port moves its
// lines). Null when refused or not openable. The source keeps the file open for as long as it lives.
std::unique_ptr<ByteSource> openRegularSource(const FileName &name);
