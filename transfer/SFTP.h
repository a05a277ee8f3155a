#pragma once

#include "transfer/CurlSession.h"
#include "transfer/FTP.h"

namespace App {

// The client for SFTP with password login. Every host key is accepted and none is stored. It tells the
// observer about each step in messages ("SFTP client success: operation Upload", "SFTP client data: ...").
//
// OpenSSH's server refuses a rename onto an existing name, and the overwrite switch cannot be passed to it,
// so such a rename fails with the server's refusal; callers delete the old name first. The server renames by
// linking the new name and unlinking the old one: a rename its session carried out only half is finished by
// removing the old name (CurlSession::Rename).
class SFTP final : public FTP {
public:
    explicit SFTP(FTPObserver* observer);
    ~SFTP() override;

protected:
    void DoSetConnectionDetails(const FTPConnectionDetails& details) override;
    void DoSetNonBlocking(bool) override {} // every call blocks
    bool DoConnect() override;
    void DoDisconnect() override;
    bool DoIsConnected() override;
    bool DoMakeDir(const std::string& remotePath) override;
    bool DoUpload(const std::string& localPath, const std::string& remotePath) override;
    bool DoUploadResume(const std::string& localPath, const std::string& remotePath,
                        std::int64_t offset) override;
    bool DoRename(const std::string& oldPath, const std::string& newPath, bool overwrite, std::int64_t size,
                  std::string& error) override;
    bool DoDelete(const std::string& remotePath, std::string& error) override;

private:
    bool SendFile(const std::string& localPath, const std::string& remotePath, std::int64_t offset);
    void CheckResumeOffset(const RemotePath& target, std::int64_t offset);
    bool RunCommand(const std::string& command, std::string& error);
    // `name` is the one a refusal may be about.
    bool Succeeded(const CurlOutcome& outcome, std::string& error, const std::string& name);
    void OnUploadProgress(std::int64_t offset);
    bool Finish(FTPOperation operation, const CurlOutcome& outcome);
    void OnSuccess(FTPOperation operation);
    void OnError(FTPOperation operation, const CurlOutcome& outcome);
    void FailUpload(const CurlOutcome& outcome, const RemotePath& target, std::int64_t offset);
    void OnDisconnect();
    void FailAtOnce(FTPOperation operation, const std::string& why);
    bool LostConnection(const CurlOutcome& outcome) const;
    // How the request failed for its connection: None when the connection held.
    ConnectionFailure ConnectionFailureIn(const CurlOutcome& outcome) const;

    CurlSession session;
    int lastPercent = -1;
};

} // namespace App
