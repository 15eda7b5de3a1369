#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// A text as people compare names: case and accents aside, anything but letters and digits a single
// space, trimmed ("Libellé_Commune " and "libelle commune" are the same key).
QString textKey(QStringView text);
// The words of a key.
QStringList keyWords(QStringView text);
