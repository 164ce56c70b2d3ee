// Engine texts shown to the user: internal "Z:\..." paths become host paths
// wherever the engine quotes them, and a full disk is recognised.
#include "app/RunMessages.h"

#include <gtest/gtest.h>

namespace {

TEST(RunMessages, EngineTextsShowHostPaths) {
    const struct {
        std::string Engine;
        std::string Shown;
    } Cases[] = {
        {"Impossible de créer le fichier Z:\\tmp\\a b\\c.zip. Accès au fichier refusé",
         "Impossible de créer le fichier /tmp/a b/c.zip. Accès au fichier refusé"},
        {"Error Moving File Z:\\tmp\\VMS1.tmp to z:\\w\\Cumulor.tmp\\vorn_bd.save",
         "Error Moving File /tmp/VMS1.tmp to /w/Cumulor.tmp/vorn_bd.save"},
        {"Failed CRC Check", "Failed CRC Check"},
        {"Fichier introuvable : Z:\\a.sav.", "Fichier introuvable : /a.sav"},
        {"Indice de liste hors limites (28)", "Indice de liste hors limites (28)"},
    };
    for (const auto& Case : Cases) EXPECT_EQ(EngineText(Exception(Case.Engine)), Case.Shown);
    EXPECT_EQ(ShownPath("Z:\\home\\ann\\"), "/home/ann");
}

TEST(RunMessages, AFullDiskIsRecognised) {
    EXPECT_TRUE(IsDiskFull(EInOutError(SystemErrorMessage(112), 112)));
    EXPECT_TRUE(IsDiskFull(Exception("Impossible de créer le fichier x. " + SystemErrorMessage(112))));
    EXPECT_FALSE(IsDiskFull(EInOutError(SystemErrorMessage(5), 5)));
    EXPECT_FALSE(IsDiskFull(Exception("Failed CRC Check")));
}

} // namespace
