/*
 * Reduces a text to a key, so that two spellings of a name can be compared as equal strings.
 */
#include "lists/TextKey.h"

QString textKey(QStringView text)
{
    QString key;
    key.reserve(text.size());
    bool space = false;
    // Decomposed, the accents are marks of their own, dropped here.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    for (const QChar ch : decomposed) {
        if (ch.category() == QChar::Mark_NonSpacing)
            continue;
        if (ch.isLetterOrNumber()) {
            // The space waits for the next letter or digit, so none leads, trails or doubles:
            // "__A--b_" gives "a b".
            if (space && !key.isEmpty())
                key.append(QLatin1Char(' '));
            space = false;
            key.append(ch.toCaseFolded());
        } else {
            space = true;
        }
    }
    return key;
}

QStringList keyWords(QStringView text)
{
    return textKey(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
