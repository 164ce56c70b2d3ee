// The zipper level: adding files, saving settings (method, Deflate option,
// store options, auto-save) and the creation of new archives when FileName
// names a missing file. The compression procedures go into every zip
// archive's insertion hooks here.
#pragma once

#include "zipkit/ZipBrowser.h"

#include <string>
#include <vector>

class TAbCustomZipper : public TAbCustomZipBrowser {
public:
    explicit TAbCustomZipper(TAbBaseComponent* Owner = nullptr);

    // Adds the disk files matching the mask (the open archive's AddFiles), then DoChange.
    void AddFiles(const std::string& FileMask, uint16_t SearchAttr);
    // Adds the named disk files, each as named (no search, so no other file
    // is found for a name, and any character may be part of one), in their
    // order, then DoChange. Relative names are taken from BaseDirectory when
    // one is set. The archive's own file is skipped, as AddFiles skips it.
    void AddFileList(const std::vector<std::string>& FileNames);
    // Marks the open archive's item of Item's stored name for replacement by
    // Item's disk file (the open archive's Replace).
    void ReplaceItem(TAbArchiveItem& Item);
    // Marks the item at Index for deletion by the next save.
    void DeleteAt(int32_t Index);
    // Saves the open archive now (as the archive's Save: only when changed or empty).
    void Save();
    // EAbNoArchive without an open archive.
    virtual void SetZipfileComment(const std::string& Value);

    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool Value);
    TAbZipSupportedMethod CompressionMethodToUse() const { return FCompressionMethodToUse; }
    void SetCompressionMethodToUse(TAbZipSupportedMethod Value);
    // Applies when Password is set; the traditional encryption by default.
    TAbZipEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
    void SetEncryptionMethod(TAbZipEncryptionMethod Value);
    TAbZipDeflationOption DeflationOption() const { return FDeflationOption; }
    void SetDeflationOption(TAbZipDeflationOption Value);
    bool DOSMode() const { return FDOSMode; }
    void SetDOSMode(bool Value);
    TAbStoreOptions StoreOptions() const { return FStoreOptions; }
    void SetStoreOptions(TAbStoreOptions Value);
    TAbMeterLink* ArchiveSaveProgressMeter() const { return FArchiveSaveProgressMeter; }
    void SetArchiveSaveProgressMeter(TAbMeterLink* Value) { SetMeter(FArchiveSaveProgressMeter, Value); }

    TAbArchiveProgressEvent OnArchiveSaveProgress;
    TAbArchiveConfirmEvent OnConfirmSave;
    TAbArchiveEvent OnSave;

    void ResetMeters() override;
    virtual void DoConfirmSave(TObject* Sender, bool& Confirm);
    virtual void DoSave(TObject* Sender);
    void DoArchiveSaveProgress(TObject* Sender, uint8_t Progress, bool& Abort);

protected:
    void InitArchive() override;
    std::unique_ptr<TAbArchive> CreateArchive(const std::string& FileName, TAbArchiveType Kind) override;
    void Notification(TAbBaseComponent* Destroyed) override;

private:
    bool FAutoSave = false;
    TAbZipSupportedMethod FCompressionMethodToUse = smBestMethod;
    TAbZipEncryptionMethod FEncryptionMethod = emTraditional;
    TAbZipDeflationOption FDeflationOption = doNormal;
    bool FDOSMode = false;
    TAbStoreOptions FStoreOptions = soStripDrive | soRemoveDots;
    TAbMeterLink* FArchiveSaveProgressMeter = nullptr;
};
