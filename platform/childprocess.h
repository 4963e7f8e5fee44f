#pragma once

#include <QtGlobal>

class QProcess;

// The parts of running a child that differ between systems.
namespace childprocess {

// Called before every start. On Windows the child gets no console window of its own; on
// Linux it is killed when this program dies, however it dies, and on POSIX systems its data
// may not grow beyond memoryLimit bytes (0: no limit of ours).
void prepare(QProcess& process, qint64 memoryLimit);

// Asks a running child to end. Returns true when it may ignore the request, so that a
// forced kill has to follow after a grace period.
bool askToEnd(QProcess& process);

// Stops every thread of a running child (SIGSTOP on POSIX systems; each thread suspended on
// Windows), or lets them go on (SIGCONT; each thread resumed). False when that failed.
bool suspend(qint64 processId, bool suspended);

// Whether a child that crashed with this code (the signal, or the system's crash code) died
// of an instruction its processor does not have.
bool diedOfIllegalInstruction(int crashCode);

} // namespace childprocess
