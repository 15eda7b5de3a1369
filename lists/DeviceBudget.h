#pragma once

#include "lists/Choice.h"
#include "lists/PositionsWriter.h"

#include <QByteArray>

#include <vector>

// What the main program's positions loader makes of a file, run on its bytes in memory: the one
// judge of what a written file costs.
struct DeviceJudgement
{
    bool accepted = false;
    int positions = 0; // the records it counts
    int sentBytes = 0; // what the upload sends
    bool warned = false;
};
DeviceJudgement judgeOnDevice(const QByteArray &file);

// A point ticked by hand into the file or out of it, or left to the choice.
enum class Tick : unsigned char { Auto, On, Off };

enum class FitProblem {
    None,
    PrefixRefused, // the loader refuses the prefix line alone (no marker, or too long)
    Misread,       // the loader counts other records than were written (the prefix line's marker)
};

struct Fit
{
    FitProblem problem = FitProblem::None;
    std::vector<int> kept;   // the points written, in their written order
    int leftOutForSpace = 0; // points the choice took that did not fit: the farthest
    int sentBytes = 0;       // what the main program will send of the file, by its loader
    bool loaderWarned = false;
    TextChanges changes; // in the names and fields written
    QByteArray file;
};

// The file for the chosen points, as many as the device holds: ticked ones first, then the
// choice's in its rank, until the loader would refuse one more; written in the choice's order.
// ticks: one per point, or empty for none.
Fit fitToDevice(const Chosen &chosen, const PositionsWriter &writer, const std::vector<Tick> &ticks = {});
