// Batch mode: a console implementation of the run's view.
#include "app/BatchMode.h"

#include "app/ProcessingRun.h"
#include "app/RunTexts.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"

#include <exception>
#include <ostream>

namespace {

class TConsoleView : public TRunView {
public:
    void SetTotalText(const std::string& Text) override { TotalText = Text; }
    void ShowFinished() override {}
    void DisableButton() override {}
    void SetBusy(bool) override {}

    std::string TotalText = std::string(TotalTextPrefix) + "0";
};

} // namespace

int RunBatch(const std::string& Folder, std::ostream& Out, std::ostream& Err) {
    if (!Folder.empty()) {
        const auto Internal = InternalPath(Folder);
        if (!Internal || !SetCurrentDir(*Internal)) {
            Err << "Dossier introuvable : " << Folder << "\n";
            return 1;
        }
    }
    TConsoleView View;
    try {
        TProcessingRun Run(View);
        Run.Run();
    } catch (const std::exception& E) {
        Err << E.what() << "\n";
        return 1;
    }
    Out << View.TotalText << "\n" << FinishedText1 << "\n" << FinishedText2 << "\n";
    return 0;
}
