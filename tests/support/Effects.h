#pragma once

#include "loading/LoadReport.h"

#include <QStringList>

// A loader's effects one per line ("memo: …", "info: …", "error: …"): a failed compare shows them all.
QStringList describe(const Effects &effects);
