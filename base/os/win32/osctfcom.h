// Helpers shared by the text services client's COM objects.
#pragma once

#include <windows.h>
#include <msctf.h>
#include <string.h>

inline bool CtfSameGuid(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

// Releases *object when set and clears it.
template <class T> void CtfRelease(T** object) {
    if (*object)
        (*object)->Release();
    *object = nullptr;
}

// A COM object of one interface: it answers IUnknown and that interface,
// starts with one reference and deletes itself at the last release.
template <class Interface> class CtfComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        if (!CtfSameGuid(riid, IID_IUnknown) && !CtfSameGuid(riid, __uuidof(Interface)))
            return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0)
            delete this;
        return (ULONG)refs;
    }

protected:
    virtual ~CtfComObject() = default;
    // Advises this sink on `object`'s source; keeps the object and the cookie.
    bool AdviseOn(IUnknown* object, IUnknown** advised, DWORD* cookie) {
        ITfSource* source = nullptr;
        if (!object || FAILED(object->QueryInterface(IID_ITfSource, (void**)&source)) || !source)
            return false;
        const HRESULT result = source->AdviseSink(__uuidof(Interface), static_cast<Interface*>(this), cookie);
        source->Release();
        if (FAILED(result))
            return false;
        *advised = object;
        object->AddRef();
        return true;
    }
    void UnadviseFrom(IUnknown** advised, DWORD* cookie) {
        if (!*advised)
            return;
        ITfSource* source = nullptr;
        if (SUCCEEDED((*advised)->QueryInterface(IID_ITfSource, (void**)&source)) && source) {
            source->UnadviseSink(*cookie);
            source->Release();
        }
        CtfRelease(advised);
        *cookie = TF_INVALID_COOKIE;
    }

private:
    LONG m_refs = 1;
};
