"""The cell matrix of the multi-level surface map: rows of cells handed out as tuples of
copies, rows taken from row objects or any iterable of cells, its texts, the map record."""
import pytest

OVERLOAD = "Wrong number or type of arguments for overloaded function"
NULL = "invalid null reference "
ROWS = "std::vector< std::vector< M_MissionCtrl::CellType,std::allocator< M_MissionCtrl::CellType > > >"


def cell(v, row=0, col=0, patches=()):
    return v.M_MissionCtrl_CellType(row, col, v.M_MissionCtrl_SurfacePatchListType(
        [v.M_MissionCtrl_SurfacePatchType(*p) for p in patches]))


def ids(row):
    return [(c.RowId, c.ColumnId) for c in row]


def test_rows_come_out_as_tuples_of_copies(vp):
    Matrix = vp.M_MissionCtrl_CellMatrixType
    m = Matrix([[cell(vp, 0, 0), cell(vp, 0, 1)], vp.M_MissionCtrl_CellListType([cell(vp, 1, 0)])])
    assert len(m) == 2 and [len(r) for r in m] == [2, 1]
    row = m[0]
    assert type(row) is tuple and ids(row) == [(0, 0), (0, 1)]
    assert type(row[0]) is vp.M_MissionCtrl_CellType and not hasattr(row[0], "__swig_container")
    row[0].RowId = 9
    assert ids(m[0]) == [(0, 0), (0, 1)]              # a copy: the matrix is unchanged
    m[0] = row                                         # the tuple stored back
    assert ids(m.front()) == [(9, 0), (0, 1)] and ids(m.back()) == [(1, 0)] and ids(m[-1]) == [(1, 0)]
    # Every row-handing entry copies.
    for got in (m.front(), m.back(), next(iter(m))):
        got[0].ColumnId = 77
    assert [c.ColumnId for r in m for c in r] == [0, 1, 0]
    popped = m.pop()
    assert ids(popped) == [(1, 0)] and len(m) == 1
    assert Matrix(3)[2] == () and Matrix(2, [cell(vp, 5)])[1][0].RowId == 5


def test_rows_taken_in(vp):
    Matrix, Row = vp.M_MissionCtrl_CellMatrixType, vp.M_MissionCtrl_CellListType
    m = Matrix()
    m.append([])
    m.append(Row([cell(vp, 1)]))
    m.append(c for c in [cell(vp, 2), cell(vp, 3)])    # a generator gives all its items
    m.push_back(m[2])
    assert [len(r) for r in m] == [0, 1, 2, 2]
    m.insert(m.begin(), (cell(vp, 7),))
    m.resize(6, [cell(vp, 8)])
    assert [ids(r)[:1] for r in m] == [[(7, 0)], [], [(1, 0)], [(2, 0)], [(2, 0)], [(8, 0)]]
    del m[1]
    m[0:2] = [[cell(vp, 0)], [cell(vp, 0), cell(vp, 1, 1)]]
    assert [len(r) for r in m] == [1, 2, 2, 2, 1]
    reverse = m[::-1]
    assert type(reverse) is Matrix and [len(r) for r in reverse] == [1, 2, 2, 2, 1][::-1]
    reverse.clear()
    assert len(m) == 5


@pytest.mark.parametrize("call,exc,text", [
    (lambda v, m: m.append([1, 2]), TypeError, f"in method 'M_MissionCtrl_CellMatrixType_append', argument 2 of type '{ROWS}::value_type const &'"),
    (lambda v, m: m.append(cell(v)), TypeError, f"in method 'M_MissionCtrl_CellMatrixType_append', argument 2 of type '{ROWS}::value_type const &'"),
    (lambda v, m: m.append(v.M_MissionCtrl_CellMatrixType()), TypeError, f"in method 'M_MissionCtrl_CellMatrixType_append', argument 2 of type '{ROWS}::value_type const &'"),
    (lambda v, m: m.append(None), ValueError, f"{NULL}in method 'M_MissionCtrl_CellMatrixType_append', argument 2 of type '{ROWS}::value_type const &'"),
    (lambda v, m: m.append([cell(v), None]), TypeError, f"in method 'M_MissionCtrl_CellMatrixType_append', argument 2 of type '{ROWS}::value_type const &'"),
    (lambda v, m: m.swap([]), TypeError, "in method 'M_MissionCtrl_CellMatrixType_swap', argument 2 of type 'std::vector< M_MissionCtrl::CellListType > &'"),
    (lambda v, m: m.swap(None), ValueError, f"{NULL}in method 'M_MissionCtrl_CellMatrixType_swap', argument 2 of type 'std::vector< M_MissionCtrl::CellListType > &'"),
    (lambda v, m: v.M_MissionCtrl_CellMatrixType(None), ValueError, f"{NULL}in method 'new_M_MissionCtrl_CellMatrixType', argument 1 of type 'std::vector< M_MissionCtrl::CellListType > const &'"),
    (lambda v, m: m.__setitem__(0, None), ValueError, f"{NULL}in method 'M_MissionCtrl_CellMatrixType___setitem__', argument 3 of type '{ROWS}::value_type const &'"),
    (lambda v, m: m.resize(2, None), ValueError, f"{NULL}in method 'M_MissionCtrl_CellMatrixType_resize', argument 3 of type '{ROWS}::value_type const &'"),
    (lambda v, m: m.__setitem__(slice(0, 2, 2), [[]] * 2), ValueError, "attempt to assign sequence of size 2 to extended slice of size 1"),
    (lambda v, m: m.pop() and v.M_MissionCtrl_CellMatrixType().pop(), IndexError, "pop from empty container"),
    (lambda v, m: m[2], IndexError, "index out of range"),
])
def test_argument_errors(vp, call, exc, text):
    m = vp.M_MissionCtrl_CellMatrixType([[cell(vp)]])
    with pytest.raises(exc) as info:
        call(vp, m)
    assert str(info.value) == text


def test_overload_texts(vp):
    m = vp.M_MissionCtrl_CellMatrixType(2)
    with pytest.raises(TypeError) as info:
        m.resize(-1)
    assert str(info.value) == (
        f"{OVERLOAD} 'M_MissionCtrl_CellMatrixType_resize'.\n  Possible C/C++ prototypes are:\n"
        f"    std::vector< M_MissionCtrl::CellListType >::resize({ROWS}::size_type)\n"
        f"    std::vector< M_MissionCtrl::CellListType >::resize({ROWS}::size_type,{ROWS}::value_type const &)\n")
    for bad in ((-1,), ([[1]],), (2, 5)):
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_MissionCtrl_CellMatrixType'"):
            vp.M_MissionCtrl_CellMatrixType(*bad)
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'M_MissionCtrl_CellMatrixType_erase'"):
        m.erase(m.rbegin())
    with pytest.raises(TypeError) as info:
        m.insert(m.begin(), [cell(vp), None])
    assert str(info.value) == (f"in method 'M_MissionCtrl_CellMatrixType_insert', argument 3 of type "
                               f"'{ROWS}::value_type const &'")
    assert len(m) == 2


def test_map_record(vp, raw):
    patch = (1, 2, 0.01, 0)
    matrix = vp.M_MissionCtrl_CellMatrixType([[cell(vp, 0, 0, [patch]), cell(vp, 0, 1)], []])
    rec = vp.M_MissionCtrl_MultiLevelSurfaceMapType("area1", 0.5, matrix, [])
    assert repr(rec) == ("[PartitionName: area1, CellWidth: 0.5, CellMatrix: [[[RowId: 0, ColumnId: 0, "
                         "SurfacePatchList: [[Id: 1, Height: 2, HeightVariance: 0.01, Depth: 0]]], "
                         "[RowId: 0, ColumnId: 1, SurfacePatchList: []]], []], ReferencePosition: []]")
    assert repr(vp.M_MissionCtrl_MultiLevelSurfaceMapType()) == \
        "[PartitionName: , CellWidth: 0, CellMatrix: [], ReferencePosition: []]"
    # The matrix was copied in; the field view works on the map in place.
    matrix.clear()
    view = rec.CellMatrix
    assert type(view) is vp.M_MissionCtrl_CellMatrixType and len(view) == 2
    row = view[0]
    row[1].RowId = 3
    assert "ColumnId: 1, SurfacePatchList" in repr(rec) and "RowId: 3" not in repr(rec)
    view[0] = row
    assert "[RowId: 3, ColumnId: 1, " in repr(rec)
    view.append([cell(vp, 5, 5)])
    assert repr(rec).endswith("[], [[RowId: 5, ColumnId: 5, SurfacePatchList: []]]], ReferencePosition: []]")
    clone = rec.clone()
    clone.CellMatrix.clear()
    assert len(rec.CellMatrix) == 3 and clone.OperatorNotEqual(rec)
    prototypes = (f"{OVERLOAD} 'new_M_MissionCtrl_MultiLevelSurfaceMapType'.\n  Possible C/C++ prototypes are:\n"
                  "    M_MissionCtrl::MultiLevelSurfaceMapType::MultiLevelSurfaceMapType()\n"
                  "    M_MissionCtrl::MultiLevelSurfaceMapType::MultiLevelSurfaceMapType(std::string const &,"
                  "M_Common::DistanceMetersType,M_MissionCtrl::CellMatrixType const &,"
                  "M_Common::PositionOptionalType const &)\n")
    for args in (("a", 1, [[cell(vp)]], []), ("a", 1, None, []), (b"a", 1, matrix, []),
                 ("a", 1, matrix, vp.M_Common_PositionType())):
        with pytest.raises(TypeError) as info:
            vp.M_MissionCtrl_MultiLevelSurfaceMapType(*args)
        assert str(info.value) == prototypes
    with pytest.raises(ValueError) as info:
        vp.M_MissionCtrl_MultiLevelSurfaceMapType("a", 1, matrix, None)
    assert str(info.value) == (f"{NULL}in method 'new_M_MissionCtrl_MultiLevelSurfaceMapType', argument 4 of type "
                               "'M_Common::PositionOptionalType const &'")
    with pytest.raises(TypeError) as info:
        raw.M_MissionCtrl_MultiLevelSurfaceMapType_CellMatrix_set(rec, [[]])
    assert str(info.value) == ("in method 'M_MissionCtrl_MultiLevelSurfaceMapType_CellMatrix_set', argument 2 of "
                               "type 'M_MissionCtrl::CellMatrixType *'")
    pos = vp.M_MissionCtrl_MultiLevelSurfaceMapType("a", 1, matrix, (vp.M_Common_PositionType(),))
    assert len(pos.ReferencePosition) == 1


def test_allocator_leak_message(vp, capfd):
    vp.M_MissionCtrl_CellMatrixType().get_allocator()
    assert ("swig/python detected a memory leak of type 'std::allocator< std::vector< M_MissionCtrl::CellType,"
            "std::allocator< M_MissionCtrl::CellType > > > *', no destructor found.") in capfd.readouterr().out
