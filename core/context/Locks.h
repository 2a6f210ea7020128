#pragma once

#include "ErrorSubject.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace plankora {

class CoreContext;

// Record locks: rows of ResourceLocks, one per locked object; the unique
// index over (LockType, ObjectID) makes a second taker fail.
enum LockType : int32_t {
    kLockOrder = 1,
    kLockProduct = 2,
    kLockFunction = 3,  // objects: 1 cut optimisation, 2 reports, 3 purchase orders
    kLockLogin = 4,
};

// Takes a lock for the operator. True when the row was written or the
// logged-in operator holds it already; false when another operator holds it.
// In single-user mode it takes nothing and succeeds.
bool SetDBLock(CoreContext& context, int32_t lockType, int32_t objectID, int32_t operatorID);
// Removes the operator's own row for the object (nothing in single-user
// mode). A release never fails the work it ends (a command stored before
// it stays stored, one refused stays refused): a release the dealer database
// does not answer, or refuses, is left to the end of the command
// (ReleaseLeftLocks), to this workstation's next lock statement, which sends
// it with its own, and to its exit. Why it was left is returned, and
// written to the log; none when the row went now.
std::optional<QString> ClearDBLock(CoreContext& context, int32_t lockType, int32_t objectID, int32_t operatorID);
// Removes every row of the operator.
void ClearOperatorLocks(CoreContext& context, int32_t operatorID);
// Removes every row of the logged-in operator, if there is one, while this
// run holds the operator's mark (Database::holdsNow): not when its login was
// taken over by another workstation (then they are its), nor when that
// cannot be told.
void ClearCurrentOperatorLocks(CoreContext& context);
// The operator who holds the lock on the object; 0 when nobody does.
int32_t GetDBLockOwner(CoreContext& context, int32_t lockType, int32_t objectID);

// Many locks at once, for the commands that lock a whole list (a cut run's
// orders and products, a deduction's, a receipt's stock lengths): the rows
// are written together in one transaction (inside an open one, in its
// savepoint), so the server is waited for once rather than once a lock.
// Each key as SetDBLock takes it alone: the row written, or a row there
// already held by the logged-in operator. The keys refused (held by another
// operator), in the order given; in single-user mode nothing is taken and
// nothing refused. The releases left for it go in the same statements.
// When the answers are lost with the connection, the rows the statements
// may have written that this workstation held none of before are let go
// as a release left (the command took them for itself, and failed).
std::vector<ErrorSubject::LockKey> SetDBLocks(CoreContext& context, const std::vector<ErrorSubject::LockKey>& keys,
                                              int32_t operatorID);
// The operator's own rows for the objects, removed together (nothing in
// single-user mode), as ClearDBLock removes one.
std::optional<QString> ClearDBLocks(CoreContext& context, const std::vector<ErrorSubject::LockKey>& keys, int32_t operatorID);
// Sends the releases left (see ClearDBLock), when there are any: every
// command a window runs ends with it (CommandGuard), so that the rows a
// command took go by its end whenever the database answers. A connection
// given up in the command (a link that stalled) is made again for them
// once, within its connect limit; only a server that has just let a new
// connection wait that whole limit is not waited for again. Why they stay,
// if they do, also written to the log.
std::optional<QString> ReleaseLeftLocks(CoreContext& context);
// Whether this workstation holds the lock row (one it wrote, or found its
// own, and has not let go): what a command that takes it again finds held
// before it.
bool HoldsDBLock(CoreContext& context, const ErrorSubject::LockKey& key);

}  // namespace plankora
