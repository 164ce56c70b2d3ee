// What the processing run shows a person, as a small interface: the window
// implements it with widgets, batch mode on the console.
#pragma once

#include <string>

class TRunView {
public:
    virtual ~TRunView() = default;
    // The pupil total's label ("Effectif total : N").
    virtual void SetTotalText(const std::string& Text) = 0;
    // What the run is doing now (a phase of RunTexts.h) and how far it is in
    // it, 0 to 100; called again only when one of them changes.
    virtual void ShowProgress(const std::string& Phase, int Percent) = 0;
    // Hides the instructions and shows that the work is done.
    virtual void ShowFinished() = 0;
    virtual void DisableButton() = 0;
    // True shows the hour-glass, false the normal pointer.
    virtual void SetBusy(bool Busy) = 0;
};
