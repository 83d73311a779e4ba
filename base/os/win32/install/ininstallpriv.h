// Installation objects: one entry of an installation each, run forward
// (Install) and backward (Remove).  Internal to the install module.
#pragma once

#include "base/rtl/array.h"

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

enum : uint32_t {
    ININSTALL_FLAG_MACHINE  = 1,  // machine-wide scope
    ININSTALL_FLAG_USER     = 2,  // per-user scope
    ININSTALL_FLAG_OPTIONAL = 4,  // a failed Install does not abort
    ININSTALL_FLAG_NOTIFY   = 8,  // shortcuts: tell the shell their folder changed
};

class InInstallObject {
public:
    explicit InInstallObject(uint32_t flags) : m_flags(flags) {}
    virtual ~InInstallObject() {}
    virtual bool Install() = 0;
    virtual void Remove() = 0;
    // What the object stands for, for tests and logs.
    virtual const wchar_t* Describe() const = 0;

    // Objects live on the tagged heap.
    static void* operator new(size_t bytes);
    static void operator delete(void* block);

    uint32_t m_flags;
};

// An installation's objects in creation order.
typedef TArray<InInstallObject*> InInstallList;

class InInstallFile : public InInstallObject {
public:
    InInstallFile(uint32_t flags, const wchar_t* path, const void* data, unsigned bytes);
    ~InInstallFile() override;
    bool Install() override;
    void Remove() override;
    const wchar_t* Describe() const override { return m_path; }
    wchar_t  m_path[MAX_PATH];
    uint8_t* m_data;
    unsigned m_bytes;
};

class InInstallShellLink : public InInstallObject {
public:
    InInstallShellLink(uint32_t flags, const wchar_t* folder, const wchar_t* name, const wchar_t* target,
                       const wchar_t* arguments);
    ~InInstallShellLink() override;
    bool Install() override;
    void Remove() override;
    const wchar_t* Describe() const override { return m_path; }
    wchar_t m_path[MAX_PATH];
    wchar_t m_target[MAX_PATH];
    wchar_t m_arguments[MAX_PATH];
    HRESULT m_com;
};

class InInstallUrlLink : public InInstallObject {
public:
    InInstallUrlLink(uint32_t flags, const wchar_t* folder, const wchar_t* name, const char* address);
    ~InInstallUrlLink() override;
    bool Install() override;
    void Remove() override;
    const wchar_t* Describe() const override { return m_path; }
    wchar_t m_path[MAX_PATH];
    char    m_address[MAX_PATH];
    HRESULT m_com;
};

class InInstallFolder : public InInstallObject {
public:
    InInstallFolder(uint32_t flags, const wchar_t* path, bool keep = false);
    bool Install() override;
    void Remove() override;
    const wchar_t* Describe() const override { return m_path; }
    wchar_t m_path[MAX_PATH];
    bool    m_keep;  // InInstallFolderKeep: made when missing, never removed
};

class InInstallFilePattern : public InInstallObject {
public:
    InInstallFilePattern(uint32_t flags, const wchar_t* pattern);
    bool Install() override { return true; }
    void Remove() override;
    const wchar_t* Describe() const override { return m_pattern; }
    wchar_t m_pattern[MAX_PATH];
};

class InInstallRegString : public InInstallObject {
public:
    InInstallRegString(uint32_t flags, HKEY root, const wchar_t* key, const wchar_t* value, const wchar_t* string);
    ~InInstallRegString() override;
    bool Install() override;
    void Remove() override;
    const wchar_t* Describe() const override { return m_key; }
    HKEY    m_root;
    HKEY    m_handle;
    wchar_t m_key[MAX_PATH];
    wchar_t m_value[MAX_PATH];
    wchar_t m_string[MAX_PATH];
    DWORD   m_dword;
    bool    m_isDword;
};

class InInstallRegDword : public InInstallRegString {
public:
    InInstallRegDword(uint32_t flags, HKEY root, const wchar_t* key, const wchar_t* value, DWORD data);
};

class InInstallGameExplorer : public InInstallObject {
public:
    InInstallGameExplorer(uint32_t flags, const GUID& guid) : InInstallObject(flags), m_guid(guid) {}
    bool Install() override { return true; }
    void Remove() override;
    const wchar_t* Describe() const override { return L"GameExplorer"; }
    GUID m_guid;
};

class InInstallProgramFile : public InInstallObject {
public:
    InInstallProgramFile(uint32_t flags, const wchar_t* path, const void* data, unsigned bytes);
    bool Install() override;
    void Remove() override;
    const wchar_t* Describe() const override { return m_path; }
    wchar_t     m_path[MAX_PATH];
    const void* m_data;  // the caller's, alive for the whole installation
    unsigned    m_bytes;
};

// The objects of one installation, in order; a removal list (no data) gets
// the removal extras.
void InInstallBuildList(InInstallList* list, const wchar_t* target, const wchar_t* write, const void* data,
                        unsigned bytes);
// Removes start and every object before it (skipping those out of scope),
// then destroys the whole list.
void InInstallRollback(InInstallList* list, InInstallObject* start, unsigned scope);

// Internal to the install module and its tests.
void IInInstallReset();
bool IInRestartPending();
// The arguments of a command line after the program name, for a restart of
// the program: the password option and its value are left out.
void IInRestartArguments(const wchar_t* commandLine, wchar_t* dst, unsigned chars);
// The files of its folder that the program itself makes, removed at uninstall.
extern const wchar_t* const g_inInstallOwnFiles[];
// How often the uninstall batch file tries to delete the program before it
// gives up (about a second apart).
constexpr unsigned IIN_BATCH_TRIES = 120;
// A path for a batch file line: ANSI, with "%" doubled.  dst holds 2 * MAX_PATH.
void IInBatchEscape(char* dst, const wchar_t* path);
// The JPEG shown for the game in Media Center.
const void* InInstallGetMediaImage(unsigned* bytes);
// The owner of the install module's message boxes: the current plain window.
HWND IInOwnerWindow();
