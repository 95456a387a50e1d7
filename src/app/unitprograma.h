// The program body after the application object exists, and the command that signs a build.
#pragma once

#include <QStringList>

class QTextStream;

namespace ov {

class TInitApp;

// Registers the program's form classes by name.
void RegistrarClasesOvanta();

// One instance per user: the instance lock is taken first, then the update check (which may
// start the new build and end here), then the main form and the main data module, and the loop
// runs. Answers the process's exit code; failures before the loop raise.
int EjecutarPrograma(TInitApp& Init);

// "--sign-build KEY FILE": signs FILE with the secret key in the file KEY and writes the
// signature (the text for EJECUTABLES.EJEC_FIRMA) to Out. When KEY does not exist, a key pair is
// made first: KEY (secret, readable by its owner only) and KEY + ".pub" (the public key that the
// installations keep in their system-wide configuration folder). Answers the exit code.
int FirmarEjecutable(const QStringList& Argumentos, QTextStream& Out, QTextStream& Err);

}  // namespace ov
