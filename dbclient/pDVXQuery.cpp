// TpDVXQuery: notifications around execution and the retry hook.
#include "dbclient/pDVXQuery.h"

#include "dbclient/dvx.h"

TpDVXQuery::TpDVXQuery(TComponent* owner) : TDVXQuery(owner) {}

void TpDVXQuery::ExecQuery() {
    if (BeforeExecute) {
        BeforeExecute(this);
    }
    for (;;) {
        TDataAction action = daFail;
        try {
            TDVXQuery::ExecQuery();
            break;
        } catch (EDVXError& error) {
            if (!OnExecuteError) {
                throw;
            }
            OnExecuteError(*this, error, action);
            if (action == daFail) {
                throw;
            }
            if (action == daAbort) {
                Abort();
            }
        }
    }
    if (AfterExecute) {
        AfterExecute(this);
    }
}
