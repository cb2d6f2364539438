#pragma once

#include <functional>

class TStoreDatabase;
class TStoreOutbox;
struct TOutboxItem;

// Brings what waits in the outbox to the company's server, oldest first: each item in one server
// transaction, and only then removed from the outbox. A push that is interrupted (the server goes
// away, the program ends) leaves the rest waiting; the item in flight may have reached the server
// already, and its uid makes a second push of it change nothing.
class TStorePush
{
public:
    TStorePush(TStoreOutbox& outbox, TStoreDatabase& server) : Outbox(outbox), Server(server) {}

    struct TResult
    {
        int Pushed = 0;
        int Damaged = 0; // items that cannot be read; they stay in the outbox
    };
    // Throws TUserError when the server cannot be reached or fails; what went before stays pushed.
    // cancelled is asked between items.
    TResult Run(const std::function<bool()>& cancelled = {});

    // One item to the server (no outbox involved); false when it cannot be read.
    bool Apply(const TOutboxItem& item);

private:
    TStoreOutbox& Outbox;
    TStoreDatabase& Server;
};
