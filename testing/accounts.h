#pragma once
// Processes of other Unix accounts beside a lock folder of the database engine of their own.
//
// The engine's lock folder is one for the whole machine and shared by every test that runs at
// the same time, so a test never changes it. An AccountSandbox holds a private mount namespace
// in which a tmpfs lies over the lock folder (mode 0770, group firebird, as the system makes
// it at boot); the commands it starts run in there, as root or as another account given by
// numeric ids (nothing on the machine changes; the accounts need not exist). It needs root,
// unshare, nsenter and setpriv; where they fail, error() says why, and the tests print
// skipLine() and skip.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace testing_support {

struct Account {
    unsigned uid = 0;
    unsigned gid = 0;
    std::vector<unsigned> groups;  // supplementary groups
};

class AccountSandbox {
public:
    explicit AccountSandbox(const QString &lockFolder);
    ~AccountSandbox();
    AccountSandbox(const AccountSandbox &) = delete;
    AccountSandbox &operator=(const AccountSandbox &) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // "== accounts: NO ACCOUNT SWITCH - <why>; ..." for the output of a test that skips.
    QString skipLine() const;
    // The number of group firebird.
    unsigned firebirdGroup() const { return firebirdGroup_; }

    // Starts program in the sandbox as account (uid 0: as root), in the process's working
    // folder.
    void start(QProcess &process, const Account &account, const QString &program, const QStringList &args) const;
    // Runs a shell script as root in the sandbox; true when it ends with 0. Its output (both
    // channels) goes to *output.
    bool asRoot(const QString &script, QString *output = nullptr) const;
    // The lock folder as the sandbox sees it: one line "name owner:group mode" per entry, the
    // folder itself first as ".".
    QStringList listing() const;

private:
    QProcess holder_;
    QString lockFolder_;
    QString error_;
    unsigned firebirdGroup_ = 0;
};

// Gives every account search permission on path's folder and each folder above it, and hands
// path's tree to uid:gid (nothing when uid is 0).
void openPathFor(const QString &path, unsigned uid = 0, unsigned gid = 0);

}  // namespace testing_support
