#include "session/LateAnswersUnit.h"

#include "common/UserError.h"
#include "link/DeviceCommands.h"
#include "link/Nolt.h"

void AskPastLateAnswers(TNolt& nolt, const TLateAnswerAsk& how,
                        const std::function<bool(const std::function<bool()>& inDoubt)>& ask,
                        const std::function<void()>& exhausted)
{
    for (int attempt = 1;; ++attempt) {
        const quint64 before = nolt.UncertainAnswers();
        const auto inDoubt = [&] { return nolt.UncertainAnswers() != before; };
        try {
            if (ask(inDoubt))
                return;
        } catch (const TUserError&) {
            if (!how.Result || *how.Result != ResCrcMismatch || !inDoubt() || attempt >= how.Attempts)
                throw;
        }
        if (attempt >= how.Attempts) {
            exhausted();
            return;
        }
        for (const uint8_t code : how.Settle)
            nolt.SettleStale(code);
    }
}
