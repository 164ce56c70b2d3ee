// Free notification between components: each side keeps a list of the other,
// so that whichever goes first unhooks itself from the survivor.
#include "zipkit/BaseComponent.h"

#include <algorithm>

namespace {
void Erase(std::vector<TAbBaseComponent*>& List, TAbBaseComponent* Component) {
    List.erase(std::remove(List.begin(), List.end(), Component), List.end());
}
} // namespace

TAbBaseComponent::~TAbBaseComponent() {
    for (TAbBaseComponent* Other : std::vector(FNotified)) {
        Erase(Other->FWatched, this);
        Other->Notification(this);
    }
    for (TAbBaseComponent* Other : FWatched) Erase(Other->FNotified, this);
}

void TAbBaseComponent::FreeNotification(TAbBaseComponent* Other) {
    if (!Other || Other == this) return;
    if (std::find(Other->FNotified.begin(), Other->FNotified.end(), this) == Other->FNotified.end()) {
        Other->FNotified.push_back(this);
        FWatched.push_back(Other);
    }
}
