// The zip kit component: the one object through which the application and
// the tools do their archive work, whatever the archive's kind.
// TAbCustomZipKit adds extraction, testing and their settings to the zipper;
// TAbZipKit is the concrete component with every property at its initial
// value. The levels below already expose their properties publicly.
#pragma once

#include "zipkit/Zipper.h"

class TStream;

class TAbCustomZipKit : public TAbCustomZipper {
public:
    explicit TAbCustomZipKit(TAbBaseComponent* Owner = nullptr);

    // Extracts the items matching the mask (the open archive's ExtractFiles).
    void ExtractFiles(const std::string& FileMask);
    // Extracts the item at Index (under NewName when not empty), as
    // ExtractFiles extracts each item: its failure goes to the failure event.
    void ExtractAt(int32_t Index, const std::string& NewName = "");
    // Decodes the item at Index into Out; a CRC mismatch goes to the failure
    // event, any other failure is raised.
    void ExtractToStream(int32_t Index, TStream& Out);
    // Decodes the item at Index and checks it, writing nothing; a failure is
    // raised, or, for a CRC mismatch, reported to the failure event.
    void TestAt(int32_t Index);

    // With this on, an item whose stored name would leave the base directory
    // (archive/TargetFolder.h) is not extracted: the failure event gets
    // EAbUnsafeName for it. Off, the engine strips the parts that would.
    bool RefuseUnsafeNames() const { return FRefuseUnsafeNames; }
    void SetRefuseUnsafeNames(bool Value) { FRefuseUnsafeNames = Value; }

    TAbExtractOptions ExtractOptions() const { return FExtractOptions; }
    void SetExtractOptions(TAbExtractOptions Value);
    uint8_t PasswordRetries() const { return FPasswordRetries; }
    void SetPasswordRetries(uint8_t Value);

    TAbConfirmOverwriteEvent OnConfirmOverwrite;
    TAbNeedPasswordEvent OnNeedPassword;

    virtual void DoConfirmOverwrite(std::string& Name, bool& Confirm);
    // Refuses an unsafe name first when RefuseUnsafeNames is on.
    void DoConfirmProcessItem(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                              bool& Confirm) override;
    // Asks OnNeedPassword and keeps its answer as Password.
    virtual void DoNeedPassword(TObject* Sender, std::string& NewPassword);

protected:
    void InitArchive() override;

private:
    TAbExtractOptions FExtractOptions = eoCreateDirs;
    uint8_t FPasswordRetries = 3;
    bool FRefuseUnsafeNames = false;
};

class TAbZipKit : public TAbCustomZipKit {
public:
    using TAbCustomZipKit::TAbCustomZipKit;
};
