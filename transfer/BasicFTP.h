#pragma once

#include "transfer/CurlSession.h"
#include "transfer/FTP.h"

namespace App {

// The client for plain FTP: binary transfers in passive mode, without TLS.
class BasicFTP final : public FTP {
public:
    explicit BasicFTP(FTPObserver* observer);
    ~BasicFTP() override;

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
    // `name` is the one a refusal may be about.
    bool Succeeded(const CurlOutcome& outcome, const std::string& name, std::string& error);
    void OnUploadProgress(std::int64_t sent);
    void FailUpload(const CurlOutcome& outcome, const RemotePath& target);

    CurlSession session;
    int lastPercent = -1;
};

} // namespace App
