// The one face the program runs with, and the quiet one it has until it is set.
#include "core/face.h"

#include "core/app_state.h"

namespace {

// Shows nothing and has nothing to give: what the engine reports before a face is set
// goes nowhere.
class QuietFace : public Face {
public:
    std::string Recipient() override { return std::string(); }
    bool RecipientEmpty() override { return true; }
    void OfferRecipient(const std::string&, bool) override {}
    std::string StorePath() override { return std::string(); }
    std::string OwnAddress() override { return std::string(); }
    void ShowStatus(const std::wstring&) override {}
    void ShowPercent(int) override {}
    void ShowProgress(const TransferProgress&) override {}
    void FileDone(bool, const std::string&, int64_t, bool) override {}
    void ShowError(const std::wstring&) override {}
    void SetSendEnabled(bool) override {}
    std::shared_ptr<SendList> Analyse(std::vector<std::string>, bool*) override { return nullptr; }
    void BatchEnded(const BatchReport&) override {}
    void NotifyPeers() override {}
};

QuietFace quietFace;

}  // namespace

Face& TheFace() {
    Face* face = appState.face.load();
    return face != nullptr ? *face : quietFace;
}

void SetFace(Face* face) { appState.face.store(face); }
