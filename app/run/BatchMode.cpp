// Batch mode: a console implementation of the run's view.
#include "app/run/BatchMode.h"

#include "app/run/ProcessingRun.h"
#include "app/run/RunMessages.h"
#include "app/run/RunTexts.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"

#include <exception>
#include <ostream>

const char* const DetailPrefix = "Détail technique : ";

namespace {

class TConsoleView : public TRunView {
public:
    explicit TConsoleView(std::ostream* Progress) : FProgress(Progress) {}
    ~TConsoleView() override { ClearProgress(); }
    TConsoleView(const TConsoleView&) = delete;
    TConsoleView& operator=(const TConsoleView&) = delete;

    void SetTotalText(const std::string& Text) override { TotalText = Text; }
    void ShowProgress(const std::string& Phase, int Percent) override {
        if (!FProgress) return;
        const std::string Line = ProgressText(Phase, Percent);
        *FProgress << "\r" << Line << std::string(FShown > Line.size() ? FShown - Line.size() : 0, ' ')
                   << std::flush;
        FShown = Line.size();
    }
    void ShowFinished() override {}
    void DisableButton() override {}
    void SetBusy(bool) override {}
    // Blanks the progress line, so that what follows starts on a clean one.
    void ClearProgress() {
        if (!FProgress || FShown == 0) return;
        *FProgress << "\r" << std::string(FShown, ' ') << "\r" << std::flush;
        FShown = 0;
    }

    std::string TotalText = std::string(TotalTextPrefix) + "0";

private:
    std::ostream* FProgress;
    size_t FShown = 0;
};

} // namespace

int RunBatch(const std::string& Folder, std::ostream& Out, std::ostream& Err, bool Progress) {
    if (!Folder.empty()) {
        if (const std::string Problem = GivenFolderProblem(Folder, "cumulor --batch"); !Problem.empty()) {
            Err << Problem << "\n";
            return 1;
        }
    }
    TConsoleView View(Progress ? &Err : nullptr);
    try {
        // Made absolute once, here: the run never looks at the current folder.
        const auto Internal = InternalPath(Folder.empty() ? "." : Folder);
        if (!Internal) throw ERunError(MissingFolderText(Folder));
        TProcessingRun Run(View);
        Run.Run(ExpandFileName(*Internal));
    } catch (const ERunError& E) {
        View.ClearProgress();
        Err << E.what() << "\n";
        if (!E.Detail().empty()) Err << DetailPrefix << E.Detail() << "\n";
        return 1;
    } catch (const std::exception& E) {
        View.ClearProgress();
        Err << "Le traitement a échoué : une erreur inattendue s'est produite. Relancez le traitement ; si "
               "l'erreur revient, transmettez le détail technique ci-dessous.\n"
            << DetailPrefix << EngineText(E) << "\n";
        return 1;
    }
    View.ClearProgress();
    Out << View.TotalText << "\n" << FinishedText1 << "\n" << FinishedText2 << "\n";
    return 0;
}
