#pragma once

#include <QString>

#include <vector>

// What a loader wants the window to show, in the order it happened: lines for the loader's memo and
// message boxes. The window applies them; the loaders never touch a widget.
struct Effect
{
    enum class Kind {
        MemoLine, // appended to the loader's memo
        InfoBox,  // caption "TRAVOMEL", no icon, OK
        ErrorBox, // caption "TRAVOMEL", error icon, OK
    };
    Kind kind;
    QString text;

    bool operator==(const Effect &other) const { return kind == other.kind && text == other.text; }
};

using Effects = std::vector<Effect>;

inline Effect memoLine(const QString &text) { return {Effect::Kind::MemoLine, text}; }
inline Effect infoBox(const QString &text) { return {Effect::Kind::InfoBox, text}; }
inline Effect errorBox(const QString &text) { return {Effect::Kind::ErrorBox, text}; }
