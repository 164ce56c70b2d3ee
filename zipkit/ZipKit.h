// The zip kit component: the one object through which the application does
// its archive work. TAbCustomZipKit adds extraction and its settings to the
// zipper; TAbZipKit is the concrete component with every property at its
// initial value. The levels below already expose their properties publicly.
#pragma once

#include "zipkit/Zipper.h"

class TAbCustomZipKit : public TAbCustomZipper {
public:
    explicit TAbCustomZipKit(TAbBaseComponent* Owner = nullptr);

    // Extracts the items matching the mask (the open archive's ExtractFiles).
    void ExtractFiles(const std::string& FileMask);

    TAbExtractOptions ExtractOptions() const { return FExtractOptions; }
    void SetExtractOptions(TAbExtractOptions Value);
    uint8_t PasswordRetries() const { return FPasswordRetries; }
    void SetPasswordRetries(uint8_t Value);

    TAbConfirmOverwriteEvent OnConfirmOverwrite;
    TAbNeedPasswordEvent OnNeedPassword;

    virtual void DoConfirmOverwrite(std::string& Name, bool& Confirm);
    // Asks OnNeedPassword and keeps its answer as Password.
    virtual void DoNeedPassword(TObject* Sender, std::string& NewPassword);

protected:
    void InitArchive() override;

private:
    TAbExtractOptions FExtractOptions = eoCreateDirs;
    uint8_t FPasswordRetries = 3;
};

class TAbZipKit : public TAbCustomZipKit {
public:
    using TAbCustomZipKit::TAbCustomZipKit;
};
