// The root of the zip kit's component classes. A component has a name, an
// owner and a tag, as the window toolkit's components do, and can ask to be
// told when another component goes away (so that references to progress
// meters never dangle). TAbMeterLink is the abstract progress display that a
// browser drives.
#pragma once

#include "archive/ArchiveTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class TAbBaseComponent : public TObject {
public:
    explicit TAbBaseComponent(TAbBaseComponent* Owner = nullptr) : FOwner(Owner) {}
    ~TAbBaseComponent() override;
    TAbBaseComponent(const TAbBaseComponent&) = delete;
    TAbBaseComponent& operator=(const TAbBaseComponent&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value) { FName = Value; }
    TAbBaseComponent* Owner() const { return FOwner; }
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t Value) { FTag = Value; }

    // The component's version; writing it has no effect.
    std::string Version() const { return "3.05"; }
    void SetVersion(const std::string&) {}

    // Runs once after the owner has set the component's properties.
    virtual void Loaded() {}

    // Asks to be told through Notification when Other is destroyed.
    void FreeNotification(TAbBaseComponent* Other);

protected:
    // Called while Destroyed is being destroyed.
    virtual void Notification(TAbBaseComponent* Destroyed) { (void)Destroyed; }

private:
    std::string FName;
    TAbBaseComponent* FOwner;
    intptr_t FTag = 0;
    std::vector<TAbBaseComponent*> FNotified; // told when this one goes
    std::vector<TAbBaseComponent*> FWatched;  // those this one is told about
};

class TAbMeterLink : public TAbBaseComponent {
public:
    using TAbBaseComponent::TAbBaseComponent;
    virtual void ShowProgress(uint8_t Progress) = 0;
    virtual void ResetMeter() = 0;
};
