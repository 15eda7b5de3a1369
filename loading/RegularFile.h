#pragma once

#include "loading/ByteSource.h"

#include <QString>

// Opens path for reading only if, once symlinks are followed, it is a regular file: a FIFO, a
// device, a socket or a directory is refused without a blocking open (a FIFO opened for reading
// waits for a writer; a device can read for ever). Returns the descriptor, or -1.
int openRegularFile(const QString &path);

// The same, as the source ByteFile reads; null when refused or not openable.
std::unique_ptr<ByteSource> openRegularSource(const QString &path);
