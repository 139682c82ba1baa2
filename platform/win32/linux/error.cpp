/*
 * Keeps the last error code for each thread, translates errno values into such codes, and turns
 * codes into message text. The functions do not call each other: ErrorFromErrno only returns a
 * code, and a caller that wants it kept must pass it to SetLastError.
 */
#include "win32/error.h"

#include <cerrno>
#include <string>

namespace {

// Being thread-local, a failure on one thread cannot overwrite the code another is about to read.
// Successful calls need not reset it, so it means something only after a reported failure.
thread_local DWORD lastError = ERROR_SUCCESS;

}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

namespace win32 {

// Several errno values share one code, so the translation cannot be reversed.
DWORD ErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    // ENOENT alone does not tell a missing file from a missing directory on the way to it.
    // ErrorFromFileErrno, which knows the path, makes that distinction.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    // This is what flock with LOCK_NB reports when another holder has the lock, so a locked file
    // shows up as a sharing violation.
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    // rmdir may also report EEXIST for a directory that is not empty, so RemoveDirectoryW turns it
    // into ENOTEMPTY before it gets here.
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    // An errno value not listed still yields a failure code, never ERROR_SUCCESS.
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Each message ends in "\r\n", the fallback included, so a caller placing it inside a line has to
// strip that.
std::u16string SystemErrorMessage(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS: return u"この操作を正しく終了しました。\r\n";
    case ERROR_INVALID_FUNCTION: return u"ファンクションが間違っています。\r\n";
    case ERROR_FILE_NOT_FOUND: return u"指定されたファイルが見つかりません。\r\n";
    case ERROR_PATH_NOT_FOUND: return u"指定されたパスが見つかりません。\r\n";
    case ERROR_TOO_MANY_OPEN_FILES: return u"ファイルを開くことができません。\r\n";
    case ERROR_ACCESS_DENIED: return u"アクセスが拒否されました。\r\n";
    case ERROR_INVALID_HANDLE: return u"ハンドルが無効です。\r\n";
    case ERROR_NOT_ENOUGH_MEMORY: return u"このコマンドを実行するのに十分な記憶域がありません。\r\n";
    case ERROR_BAD_FORMAT: return u"間違った形式のプログラムを読み込もうとしました。\r\n";
    case ERROR_INVALID_DRIVE: return u"指定されたドライブが見つかりません。\r\n";
    case ERROR_WRITE_PROTECT: return u"メディアは書き込み禁止になっています。\r\n";
    case ERROR_SHARING_VIOLATION: return u"プロセスはファイルにアクセスできません。別のプロセスが使用中です。\r\n";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return u"ディスクに十分な空き領域がありません。\r\n";
    case ERROR_NOT_SUPPORTED: return u"要求はサポートされていません。\r\n";
    case ERROR_FILE_EXISTS: return u"ファイルが存在します。\r\n";
    case ERROR_INVALID_PARAMETER: return u"パラメーターが間違っています。\r\n";
    case ERROR_BROKEN_PIPE: return u"パイプは終了しました。\r\n";
    case ERROR_INSUFFICIENT_BUFFER: return u"システム コールに渡されるデータ領域が小さすぎます。\r\n";
    case ERROR_INVALID_NAME: return u"ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。\r\n";
    case ERROR_DIR_NOT_EMPTY: return u"ディレクトリが空ではありません。\r\n";
    case ERROR_BUSY: return u"要求したリソースは使用中です。\r\n";
    case ERROR_ALREADY_EXISTS: return u"既に存在するファイルを作成することはできません。\r\n";
    case ERROR_FILENAME_EXCED_RANGE: return u"ファイル名または拡張子が長すぎます。\r\n";
    case ERROR_FILE_TOO_LARGE: return u"ファイル サイズが制限を超えているため、操作を完了できませんでした。\r\n";
    case ERROR_DIRECTORY: return u"ディレクトリ名が無効です。\r\n";
    case ERROR_NO_UNICODE_TRANSLATION: return u"ターゲットのマルチバイト コード ページにユニコード文字のマッピングが存在しません。\r\n";
    case ERROR_CANT_RESOLVE_FILENAME: return u"ファイル名を解決できませんでした。\r\n";
    default: {
        std::u16string number;
        // The decimal digits are ASCII, so each char widens directly to one UTF-16 unit. Code 9999
        // gives "エラー 9999 の説明はありません。".
        for (char digit : std::to_string(code))
            number += char16_t(digit);
        return u"エラー " + number + u" の説明はありません。\r\n";
    }
    }
}

}
