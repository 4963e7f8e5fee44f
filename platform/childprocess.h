#pragma once

class QProcess;

// The parts of running a child that differ between systems.
namespace childprocess {

// Called before every start: on Windows the child gets no console window of its own.
void prepare(QProcess& process);

// Asks a running child to end. Returns true when it may ignore the request, so that a
// forced kill has to follow after a grace period.
bool askToEnd(QProcess& process);

} // namespace childprocess
