// The Open dialog of a window run started without photos (from the
// desktop's menu): several photos of the formats the program reads, in the
// folder photos were chosen from last time (the Pictures folder at first).
#pragma once

#include <QFileDialog>
#include <QStringList>
#include <memory>

namespace vl::host {

// The dialog as it opens, for the caller to run (tests look at it).
std::unique_ptr<QFileDialog> MakePhotoDialog();

// Runs the dialog; the chosen photos (their folder is remembered for next
// time), or none when it was cancelled.
QStringList ChoosePhotos();

}  // namespace vl::host
