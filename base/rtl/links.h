// Links tables: what a module asks of its neighbours, as a struct of
// function pointers, so the module builds and is tested without them.  Each
// table type T has one program row, bound to the real modules, and at most
// one table in force in its place (a test's double, or a table the program's
// start-up installs).  Every table is spelt the same way:
//
//   struct FooLinks { void (*barSend)(uint32_t value); };
//   template <> const FooLinks TLinks<FooLinks>::program;  // in foo.h: defined in foolinks.cpp
//
//   template <> const FooLinks TLinks<FooLinks>::program = {  // foolinks.cpp
//       .barSend = BarSend,
//   };
//
//   LinksGet<FooLinks>().barSend(3);             // the module's calls
//   TLinksSwap<FooLinks> swap(fake);             // a test's double, restored at the end of its scope
//   const FooLinks* previous = LinksSet(&mine);  // by hand: null puts the program row back
//
// The program row is a constant: no start-up order can see it unbound.  Its
// designated initialisers keep each binding on its field when fields are
// added.  One table is in force per process, set and read on the client's
// event thread.
#pragma once

template <class T> struct TLinks {
    static const T  program;  // defined beside the module, with designated initialisers
    static const T* current;  // the table in force instead of the program row; null for none
};
template <class T> const T* TLinks<T>::current = nullptr;

// The table in force.
template <class T> const T& LinksGet() {
    const T* current = TLinks<T>::current;
    return current ? *current : TLinks<T>::program;
}

// The program row, whatever table is in force (for a double that passes
// some calls on).
template <class T> const T& LinksProgram() { return TLinks<T>::program; }

// Puts `links` in force (null: the program row); returns the table that was
// in force, never null, for the caller to put back.
template <class T> const T* LinksSet(const T* links) {
    const T* previous = &LinksGet<T>();
    TLinks<T>::current = links == &TLinks<T>::program ? nullptr : links;
    return previous;
}

// A table in force for a scope, the previous one put back at its end.
template <class T> class TLinksSwap {
public:
    explicit TLinksSwap(const T& links) : m_previous(LinksSet(&links)) {}
    ~TLinksSwap() { LinksSet(m_previous); }
    TLinksSwap(const TLinksSwap&) = delete;
    TLinksSwap& operator=(const TLinksSwap&) = delete;

private:
    const T* m_previous;
};
