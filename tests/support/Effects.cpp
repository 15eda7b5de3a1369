/*
 * Flattens effects into prefixed text lines, keeping their order, so that a test can compare kind
 * and text together as plain strings. An empty list gives no lines.
 */
#include "tests/support/Effects.h"

QStringList describe(const Effects &effects)
{
    QStringList lines;
    for (const Effect &effect : effects) {
        switch (effect.kind) {
        case Effect::Kind::MemoLine:
            lines << QStringLiteral("memo: ") + effect.text;
            break;
        case Effect::Kind::InfoBox:
            lines << QStringLiteral("info: ") + effect.text;
            break;
        case Effect::Kind::ErrorBox:
            lines << QStringLiteral("error: ") + effect.text;
            break;
        }
    }
    return lines;
}
