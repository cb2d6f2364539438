#pragma once

#include <QList>
#include <cstdint>
#include <functional>

class TNolt;

// The agreement past late answers (docs/architecture.md, "Late answers"): an answer taken while an
// earlier send's answer with the same bytes may still come may be that one (TNolt::UncertainAnswers),
// and what rests on it may be wrong -- a read shifted by one, a checksum that passes for another
// range's, an acknowledgement of a write never done. Where it matters, the caller asks again once
// the answers that may still come are settled (TNolt::SettleStale): this routine.
struct TLateAnswerAsk
{
    // The answer codes that may still come late, settled before asking again.
    QList<uint8_t> Settle;
    // Asks at most this many times in all.
    int Attempts = 1;
    // The result code that the requests write: a TUserError thrown by the ask with ResCrcMismatch
    // there, while an answer was in doubt, is a verification that refused what a late answer may
    // have spoiled, and it asks again.
    const int32_t* Result = nullptr;
};

// Runs ask until what it got stands. ask runs its requests and returns whether what they got
// stands; inDoubt tells it whether an answer taken since it began may have been an earlier
// request's. When it does not stand, the late answers are settled and ask runs again. After the
// last attempt, exhausted runs: it throws the failure, or returns and lets the last ask stand.
void AskPastLateAnswers(TNolt& nolt, const TLateAnswerAsk& how,
                        const std::function<bool(const std::function<bool()>& inDoubt)>& ask,
                        const std::function<void()>& exhausted);
